#!/usr/bin/env bash
# Installs what is missing, builds everything and starts the editor.
source "$(dirname "${BASH_SOURCE[0]}")/common.sh"

ensure_packages
setup_env
configure_and_build
if [ -x "$BUILD_DIR/editor/main/corvane_editor" ]; then
    exec "$BUILD_DIR/editor/main/corvane_editor" "$@"
fi
echo "The editor program was not built: see $BUILD_DIR."
exit 1
