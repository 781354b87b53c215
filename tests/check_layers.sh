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
