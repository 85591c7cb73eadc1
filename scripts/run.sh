#!/usr/bin/env bash
# Installs what is missing, builds the editor with the exporter programs beside it (nothing else:
# scripts/test.sh builds the rest into the same folder) and starts it in the repository's root,
# where "Open Samples" finds samples/. Arguments go to the editor.
source "$(dirname "${BASH_SOURCE[0]}")/common.sh"

ensure_packages
setup_env
configure
build corvane_editor editor_exporter_programs
editor="$(realpath "$BUILD_DIR")/editor/main/corvane_editor"
cd "$ROOT"
exec "$editor" "$@"
