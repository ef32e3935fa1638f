#!/usr/bin/env bash
# Makes the README's pictures again: runs the window tests that save them (English, under Xvfb) and copies
# the main window after a run, the touch options dialog and the include/exclude list dialog into
# doc/screenshots/.
set -euo pipefail
cd "$(dirname "$0")/.."
tools/deps.sh
cmake -S . -B build >/dev/null
cmake --build build -j"$(nproc)" --target gui_frame_test gui_touchdlg_test gui_ruledlg_test
(cd build && ctest -R '^gui_(frame|touchdlg|ruledlg)_test$' --output-on-failure)
for name in mainwindow touchdlg ruledlg; do
    cp "build/screenshots/$name.png" "doc/screenshots/$name.png"
done
echo "doc/screenshots/: mainwindow.png touchdlg.png ruledlg.png"
