#pragma once
// How the window's controls are named for assistive tools where their own
// caption or tooltip does not say what they are. Accessible*.cpp only.
#include <QString>
#include <string>
#include <vector>

#include "kit/Controls.h"

class QWidget;

namespace ui::a11y {

// How a control is named when its own caption or tooltip does not say what it
// is: by the caption of the label that names it on the window (with a word
// before it where two captions read alike), or by what it does. The names and
// words are the program's own texts, for translation; the captions the design's.
struct Naming {
    const char* label = nullptr;              // the label whose caption names the control
    const char* prefix = "";                  // put before that caption
    const char* name = nullptr;               // or this name
    const char* what = "";                    // the description: what it is or does
    std::vector<const char*> positions = {};  // a switch: the labels of its positions, top first
};

// The naming of a control, by its design name; null when it names itself.
const Naming* namingOf(const kit::Control& c);

// The caption of a label of the window, by its design name.
QString labelCaption(const QWidget* anyView, const char* labelName);

QString trimmed(const std::string& s);
// One of the names or words above, in the user's language.
QString translated(const char* text);

// An LED reads as lit when one of its colours is brighter than half.
bool ledLit(kit::Color c);
// LEDs of which one is lit: the mix times, the levelling and the pre-amp.
bool isChoiceLed(const kit::Control& c);

}  // namespace ui::a11y
