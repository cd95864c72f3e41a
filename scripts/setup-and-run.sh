#!/usr/bin/env bash
# Installs what the project needs, builds the VST3 plug-in and the standalone
# application, and starts the standalone application.
set -euo pipefail
ROOT="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
bash "$ROOT/scripts/install-deps.sh"
bash "$ROOT/scripts/build.sh" --target QuarlEQ_VST3 QuarlEQ_Standalone

ARTEFACTS="$ROOT/build/QuarlEQ_artefacts/Release"
echo
echo "VST3 bundle: $ARTEFACTS/VST3/Quarl EQ.vst3"
echo "Install it with: mkdir -p ~/.vst3 && cp -r \"$ARTEFACTS/VST3/Quarl EQ.vst3\" ~/.vst3/"
echo "Standalone application: $ARTEFACTS/Standalone/Quarl EQ"

if [ -z "${DISPLAY:-}" ] && [ -z "${WAYLAND_DISPLAY:-}" ]; then
    echo
    echo "No display is available, so the standalone application is not started."
    echo "Run it on a desktop with: \"$ARTEFACTS/Standalone/Quarl EQ\""
    exit 0
fi

exec "$ARTEFACTS/Standalone/Quarl EQ"
