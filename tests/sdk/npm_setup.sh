#!/usr/bin/env bash
# Installs the npm client "openrgb-sdk" into the build tree (BUILD/npm), not globally.
set -euo pipefail
build=$1
if ! command -v npm >/dev/null; then
    echo "SKIP: npm is not installed (scripts/install-deps installs nodejs and npm)"
    exit 77
fi
[ -f "$build/npm/node_modules/openrgb-sdk/package.json" ] && exit 0
npm install --prefix "$build/npm" --no-audit --no-fund openrgb-sdk@0.6.0
