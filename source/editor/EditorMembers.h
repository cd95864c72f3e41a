#pragma once

// The components the editor hosts.
#include "editor/placeholders/PendraLookAndFeel.h"
#include "editor/placeholders/Toolbar.h"
#include "editor/placeholders/SpectrumAnalyzer.h"
#include "editor/placeholders/EqCurve.h"
#include "graph/ControlBar.h"
