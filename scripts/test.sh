#!/usr/bin/env bash
# Builds everything and runs every test through ctest under Wine.
source "$(dirname "${BASH_SOURCE[0]}")/common.sh"
install_packages
build_all
PB_HEADLESS=1 start_wine
cd "$BUILD"
ctest --output-on-failure --timeout 600 -j"${PB_TEST_JOBS:-2}" "$@"
