#pragma once

#include "toolkit/Form.h"

// The product-information window.
class TAboutBox : public toolkit::TForm {
    Q_OBJECT
public:
    TAboutBox();
};

extern TAboutBox* AboutBox;
