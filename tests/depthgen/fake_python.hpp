#pragma once
// A stand-in for Python 3 on PATH, for the depth tools' tests: one shell script that acts as
// the interpreter that makes the environment (python3 -m venv), the environment's pip and
// python, and the depth script run by that python. It appends what it was asked to do to the
// log named by FAKE_PY_LOG and is steered by a few variables:
//   FAKE_PY_VERSION        the version python3 says it is (3.11 when unset)
//   FAKE_VENV_GATE         making the environment waits for this file
//   FAKE_PIP_FAIL          the package install (step 2) prints 10 error lines and exits 1
//   FAKE_PIP_GATE          the package install prints its output, then waits for this file
//   FAKE_PIP_HOLD          ... and leaves a helper outside its process group holding its output
//                          open until this file exists
//   FAKE_DEPTH_OUT         folder with the canned depth.png, layers.png and layers.json
//   FAKE_DEPTH_FAIL_ON     the depth script fails (10 error lines, exit 1) when the picture holds this text
//   FAKE_DEPTH_SKIP        the depth script writes nothing and exits 0
//   FAKE_DEPTH_HOLD        folder: a picture holding the text "HOLD-{name}" waits until the file
//                          {name} exists in it before the depth script goes on

#include <filesystem>
#include <fstream>
#include <string>

namespace fakepy {

inline const char* const kScript = R"sh(#!/bin/sh
log="${FAKE_PY_LOG:-/dev/null}"
me=$(basename "$0")
case "$me" in
python3)
  echo "python3 $*" >> "$log"
  if [ "$1" = "-m" ] && [ "$2" = "venv" ]; then
    if [ -n "$FAKE_VENV_GATE" ]; then
      while [ ! -f "$FAKE_VENV_GATE" ]; do sleep 0.02; done
    fi
    mkdir -p "$3/bin" && cp "$0" "$3/bin/python" && cp "$0" "$3/bin/pip"
    exit $?
  fi
  if [ "$1" = "-c" ]; then
    echo "${FAKE_PY_VERSION:-3.11}"
    exit 0
  fi
  exit 2 ;;
pip)
  echo "pip $*" >> "$log"
  if [ "$2" = "--progress-bar" ]; then
    if [ -n "$FAKE_PIP_FAIL" ]; then
      for i in 1 2 3 4 5 6 7 8 9 10; do echo "pip error $i" >&2; done
      exit 1
    fi
    if [ -n "$FAKE_PIP_HOLD" ]; then
      setsid sh -c 'while [ ! -f "$0" ]; do sleep 0.02; done' "$FAKE_PIP_HOLD" &
    fi
    echo "$(printf 'x%.0s' $(seq 1 300))"
    echo "   "
    if [ -n "$FAKE_PIP_GATE" ]; then
      while [ ! -f "$FAKE_PIP_GATE" ]; do sleep 0.02; done
    fi
  fi
  exit 0 ;;
python)
  if [ "$1" = "-c" ]; then
    echo "python -c $2 $3 HF_HOME=$HF_HOME HF_HUB_OFFLINE=$HF_HUB_OFFLINE TRANSFORMERS_OFFLINE=$TRANSFORMERS_OFFLINE" >> "$log"
    exit 0
  fi
  dir=$(dirname "$1")
  echo "depth $# folder=$(stat -c %a "$dir") script=$(stat -c %a "$1") image=$(stat -c %a "$2") HF_HOME=$HF_HOME OVRA_DEPTH_MODEL=$OVRA_DEPTH_MODEL" >> "$log"
  echo "args $*" >> "$log"
  cp "$2" "$log.image"
  if [ -n "$FAKE_DEPTH_HOLD" ]; then
    hold=$(grep -ao 'HOLD-[a-z0-9]*' "$2" | head -n 1)
    if [ -n "$hold" ]; then
      while [ ! -f "$FAKE_DEPTH_HOLD/$hold" ]; do sleep 0.02; done
    fi
  fi
  if [ -n "$FAKE_DEPTH_FAIL_ON" ] && grep -q "$FAKE_DEPTH_FAIL_ON" "$2"; then
    for i in 1 2 3 4 5 6 7 8; do echo "Traceback line $i" >&2; done
    printf 'almost last\r\n' >&2
    echo "RuntimeError: the model broke" >&2
    exit 1
  fi
  [ -n "$FAKE_DEPTH_SKIP" ] && exit 0
  cp "$FAKE_DEPTH_OUT/depth.png" "$3" || exit 3
  if [ "$4" = "--layers" ]; then
    cp "$FAKE_DEPTH_OUT/layers.png" "$5" && cp "$FAKE_DEPTH_OUT/layers.json" "$6" || exit 3
  fi
  echo "$3"
  exit 0 ;;
esac
exit 2
)sh";

// Writes the stand-in as `folder`/python3 (executable).
inline void install(const std::filesystem::path& folder)
{
    std::filesystem::create_directories(folder);
    const std::filesystem::path file = folder / "python3";
    std::ofstream(file, std::ios::binary | std::ios::trunc) << kScript;
    std::filesystem::permissions(file, std::filesystem::perms::owner_all | std::filesystem::perms::group_read |
                                           std::filesystem::perms::group_exec);
}

} // namespace fakepy
