#pragma once

// The components the editor hosts. Each comes from its own header; until a component's
// header is in the tree, a minimal stand-in with the same interface keeps the editor building.

#if __has_include("editor/PendraLookAndFeel.h")
 #include "editor/PendraLookAndFeel.h"
#else
 #include "editor/placeholders/PendraLookAndFeel.h"
#endif

#if __has_include("editor/Toolbar.h")
 #include "editor/Toolbar.h"
#else
 #include "editor/placeholders/Toolbar.h"
#endif

#if __has_include("editor/SpectrumAnalyzer.h")
 #include "editor/SpectrumAnalyzer.h"
#else
 #include "editor/placeholders/SpectrumAnalyzer.h"
#endif

#if __has_include("graph/EqCurve.h")
 #include "graph/EqCurve.h"
#else
 #include "editor/placeholders/EqCurve.h"
#endif

#if __has_include("graph/ControlBar.h")
 #include "graph/ControlBar.h"
#else
 #include "editor/placeholders/ControlBar.h"
#endif
