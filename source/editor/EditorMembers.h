#pragma once

// The components the editor hosts.
#include "editor/placeholders/PendraLookAndFeel.h"
#include "editor/SpectrumAnalyzer.h"
#include "editor/Toolbar.h"
#include "graph/ControlBar.h"
#include "graph/EqCurve.h"
