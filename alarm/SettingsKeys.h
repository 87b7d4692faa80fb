#pragma once

#include "app/Unit1.h"

#include <array>
#include <variant>

// The settings file's keys, in the order they are read and written. Each names the
// control that holds the setting; loading sets that control, saving reads it.

struct IntegerSetting { // a spin field's value, written in decimal
    toolkit::TSpinEdit* TForm1::*Control;
    int Default;
};

struct FlagSetting { // a check box's tick, written as 1 or 0
    toolkit::TCheckBox* TForm1::*Control;
    bool Default;
};

struct TextSetting { // an edit box's text, written as it is
    toolkit::TEdit* TForm1::*Control;
    const char16_t* Default;
};

struct SettingKey {
    const char16_t* Section;
    const char16_t* Name;
    std::variant<IntegerSetting, FlagSetting, TextSetting> Binding;
};

inline const QString SettingsFileName = QStringLiteral("sleeper.ini");

inline const std::array<SettingKey, 9> SettingsKeys{{
    {u"WakeTime", u"Hour", IntegerSetting{&TForm1::SpinEdit1, 0}},
    {u"WakeTime", u"Min", IntegerSetting{&TForm1::SpinEdit2, 0}},
    {u"Common", u"WakeEnabled", FlagSetting{&TForm1::CheckBox3, false}},
    {u"Common", u"AutoStart", FlagSetting{&TForm1::CheckBox1, false}},
    {u"Common", u"PlaySound", FlagSetting{&TForm1::CheckBox2, false}},
    {u"Common", u"SndFileName", TextSetting{&TForm1::Edit1, u""}},
    {u"Common", u"RestoreSound", FlagSetting{&TForm1::CheckBox5, false}},
    {u"Common", u"Message", TextSetting{&TForm1::Edit2, u"Вставай!!!"}},
    {u"Common", u"isCyclic", FlagSetting{&TForm1::CheckBox4, false}},
}};
