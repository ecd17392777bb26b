#pragma once
// Every control model of the window, by kind. Include the one header a file
// needs where that is all it uses.
#include "kit/Control.h"       // the base, Color, Rect, Font
#include "kit/Dialogs.h"       // FileDialog, MessageBox
#include "kit/Displays.h"      // MeterX, LevelX, OscopeX, SpectrumX
#include "kit/HostControls.h"  // CommandButton, ListBox, Label, Image, Line
#include "kit/Leds.h"          // LEDX, LEDLabelX, LEDGaugeX, LEDSpinX
#include "kit/Movers.h"        // SliderX, SwitchX, WheelX
#include "kit/Window.h"        // PanelX, KeyPress, Window
