#!/usr/bin/env bash
# Installs what is missing, builds everything and runs every test; exits non-zero on any failure.
source "$(dirname "${BASH_SOURCE[0]}")/common.sh"

ensure_packages
setup_env
configure_and_build
cd "$BUILD_DIR"
# Tests that need OpenGL run on an X server of their own; the others ignore it. -noreset keeps the
# server from resetting whenever its last client leaves, which refuses the clients that connect meanwhile.
xvfb-run -a -s "-screen 0 1280x1024x24 -noreset" ctest -j "$(nproc)" --output-on-failure --timeout 300
