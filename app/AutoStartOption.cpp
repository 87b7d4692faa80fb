#include "app/Unit1.h"

#include "system/AutoStart.h"
#include "toolkit/Application.h"

void TForm1::CheckBox1Click() {
    if (CheckBox1->Checked())
        AddAutoStart(QStringLiteral("Dawnling"), toolkit::TApplication::ExeName());
    else
        RemoveAutoStart(QStringLiteral("Dawnling"));
}
