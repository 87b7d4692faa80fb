#include "app/Unit1.h"

#include "alarm/SettingsKeys.h"
#include "toolkit/IniFile.h"

namespace {
template <class... F> struct Overloaded : F... { using F::operator()...; };
template <class... F> Overloaded(F...) -> Overloaded<F...>;
} // namespace

// Every value goes straight into its control, whose own handler runs at once when the
// state changes. Handlers run through the dispatch point, so an error in one (the
// autostart entry, say) is reported there and the later keys still load. The file is read
// once, for all the keys.
void TForm1::LoadConfiguration() {
    const toolkit::TMemIniFile ini(SettingsFileName);
    for (const SettingKey& key : SettingsKeys) {
        const QString section = QString::fromUtf16(key.Section);
        const QString name = QString::fromUtf16(key.Name);
        std::visit(Overloaded{
                       [&](const IntegerSetting& s) {
                           (this->*s.Control)->SetValue(ini.ReadInteger(section, name, s.Default));
                       },
                       [&](const FlagSetting& s) {
                           (this->*s.Control)->SetChecked(ini.ReadBool(section, name, s.Default));
                       },
                       [&](const TextSetting& s) {
                           (this->*s.Control)
                               ->SetText(
                                   ini.ReadString(section, name, QString::fromUtf16(s.Default)));
                       },
                   },
                   key.Binding);
    }
}

// All keys at every save, put into the file in one replace: a save killed half-way, or
// two copies saving at once, never leave a file that mixes two sets of settings. When the
// file cannot be written, nothing of the save is, and the error ends it; a value the file
// cannot hold is left out, the others are saved, and the error names it.
void TForm1::SaveConfiguration() {
    toolkit::TMemIniFile ini(SettingsFileName);
    for (const SettingKey& key : SettingsKeys) {
        const QString section = QString::fromUtf16(key.Section);
        const QString name = QString::fromUtf16(key.Name);
        std::visit(Overloaded{
                       [&](const IntegerSetting& s) {
                           ini.WriteInteger(section, name, (this->*s.Control)->Value());
                       },
                       [&](const FlagSetting& s) {
                           ini.WriteBool(section, name, (this->*s.Control)->Checked());
                       },
                       [&](const TextSetting& s) {
                           ini.WriteString(section, name, (this->*s.Control)->Text());
                       },
                   },
                   key.Binding);
    }
    ini.UpdateFile();
}
