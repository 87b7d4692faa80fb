#pragma once

#include <QFont>
#include <QList>

// The program-wide look: the window font, Qt's own texts in Russian, the program's icon
// and pictures, the controls' accessible interfaces, and windows that may be hidden
// without ending the program.
void SetUpLookAndFeel();

// The fonts the windows may be drawn in, best first, installed or not: the layout's
// "MS Sans Serif" at 11 pixels, then the scalable fonts that stand in for it.
QList<QFont> WindowFontChain();

// The window font for screens of this device pixel ratio: the first installed font of
// the chain, passing over "MS Sans Serif" above 1, where its bitmaps cannot scale.
QFont WindowFont(qreal devicePixelRatio);
