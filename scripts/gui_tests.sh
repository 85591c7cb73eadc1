#!/usr/bin/env bash
# gui_tests.sh [ctest arguments...]: runs the test programs that show windows (the program's, the
# editor's areas', the preview's, the property browser's and Qt helpers') in the build folder, as
# test.sh runs every test; e.g. --repeat until-fail:10 runs each ten times in a row.
source "$(dirname "${BASH_SOURCE[0]}")/common.sh"
setup_env
cd "$BUILD_DIR"
xvfb-run -a -s "-screen 0 1280x1024x24 -noreset" ctest -j "$(nproc)" --output-on-failure --timeout 300 \
    -R '^(editor_main_|common_|preview_|curve_editor_|property_browser_|qt_ext_)' "$@"
