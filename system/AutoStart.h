#pragma once

#include <QString>

// The entry that starts the program when a user logs on, for every user of the machine.

// Writes (or replaces) the entry `name` that starts the program file `path`. Raises
// toolkit::ERegistryException when the entry cannot be written.
void AddAutoStart(const QString& name, const QString& path);
// Deletes the entry `name`, if it can; never reports anything.
void RemoveAutoStart(const QString& name);
