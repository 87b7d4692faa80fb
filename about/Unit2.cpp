#include "about/Unit2.h"

TAboutBox* AboutBox = nullptr;

TAboutBox::TAboutBox() {
    setWindowTitle(QStringLiteral("О программе..."));
}
