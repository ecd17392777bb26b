#pragma once
// The displays: the base that paces and puts the frames (DisplayView.h) and
// the four kinds, each of which only analyses and paints. GUI thread only.
#include "ui/DisplayView.h"
#include "ui/LevelView.h"
#include "ui/MeterView.h"
#include "ui/OscopeView.h"
#include "ui/SpectrumView.h"
