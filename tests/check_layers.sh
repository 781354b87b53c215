#!/usr/bin/env bash
# Fails when a lower layer includes a header of a higher one.
set -euo pipefail
src="$1"
# A wrong folder would pass every check below.
[ -d "$src/engine" ] && [ -d "$src/scriptapi" ] || { echo "usage: check_layers.sh SRC_DIR" >&2; exit 2; }
status=0
framework='"(lua|core|storage|update|resource|network|native|audio|animation|ui|diagnostics|scriptapi|app|plugin)/'
if grep -rEn "#include $framework" "$src/engine"; then
  echo "src/engine includes framework headers" >&2
  status=1
fi
# Inside the engine the folders are its layers: files at the bottom, the core above it,
# the facilities above the core, and the frame loop (player/) on top, owning and stepping
# them. Each folder may include itself and the folders named beside it, nothing else;
# no facility includes the frame loop.
declare -A engine_uses=(
  [files]=""
  [core]="files"
  [web]="core files"
  [assets]="core files"
  [audio]="assets core files"
  [animation]="assets core files"
  [ui]="assets core files"
  [video]="assets core files"
  [physics]="assets core files"
  [skeleton]="assets core files"
  [render]="ui assets core files"  # draws the canvases
  [player]="*"
)
for path in "$src/engine"/*; do
  name=$(basename "$path")
  if [ -f "$path" ]; then
    case "$name" in CMakeLists.txt) ;; *) echo "src/engine/$name lies outside the engine's layers" >&2; status=1 ;; esac
    continue
  fi
  if [ -z "${engine_uses[$name]+set}" ]; then
    echo "src/engine/$name/ is not a layer known to check_layers.sh" >&2
    status=1
    continue
  fi
  allowed="${engine_uses[$name]}"
  [ "$allowed" = "*" ] && continue
  if grep -rEn '#include "\.\./' "$path"; then
    echo "src/engine/$name includes by a relative path out of its folder" >&2
    status=1
  fi
  while IFS= read -r hit; do
    target=$(sed -E 's|.*#include "engine/([^/"]+)/.*|\1|' <<<"$hit")
    [ "$target" = "$name" ] && continue
    case " $allowed " in *" $target "*) continue ;; esac
    echo "$hit" >&2
    echo "src/engine/$name may not include engine/$target/ (it may use: ${allowed:-nothing of the engine})" >&2
    status=1
  done < <(grep -rEn '#include "engine/[^/"]+/' "$path" || true)
done
if grep -rEn '#include "(core|storage|update|resource|network|native|audio|animation|ui|diagnostics|scriptapi|app|lua|engine)/' "$src/plugin"; then
  echo "src/plugin shares code with the framework" >&2
  status=1
fi
if grep -rEn '#include "(core|storage|update|resource|network|audio|animation|ui|diagnostics|scriptapi|app|lua)/' "$src/native/binding"; then
  echo "src/native/binding includes higher layers" >&2
  status=1
fi
if grep -rEn '#include "(storage/|update/|resource/|network/|native/[A-Za-z]+\.h|audio/|animation/|ui/|diagnostics/|scriptapi/|launch/|app/|plugin/)' "$src/core"; then
  echo "src/core includes higher layers" >&2
  status=1
fi
if grep -rEn '#include "(launch|app)/' "$src"/{lua,core,storage,update,resource,network,native,audio,animation,ui,diagnostics,scriptapi}; then
  echo "a framework layer includes the launch layer or the program" >&2
  status=1
fi
exit $status
