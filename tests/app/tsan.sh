#!/usr/bin/env bash
# Builds the window, the viewer's and the window's models and their tests with ThreadSanitizer and runs those tests there.
# Qt's own libraries are not instrumented: tsan.supp silences reports whose racing
# accesses lie wholly inside them, and nothing of ours.
set -euo pipefail
cd "$(dirname "$0")/../.."
cmake -S . -B build/tsan -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo -DVANTREL_SANITIZE=thread -DVANTREL_WERROR=ON -DVANTREL_BUILD_TESTS=ON >/dev/null
ninja -C build/tsan -j 2 vantrel test_window_layout test_window_run test_window_close test_window_clock \
  test_window_links test_window_owner vantrel_window_model_tests vantrel_viewer_model_tests \
  test_preview_browser test_viewer_bounds
export QT_QPA_PLATFORM=offscreen
export TSAN_OPTIONS="halt_on_error=1 second_deadlock_stack=1 suppressions=$PWD/tests/app/tsan.supp ${TSAN_OPTIONS:-}"
ctest --test-dir build/tsan -L "^(app|window|viewer)$" --output-on-failure
