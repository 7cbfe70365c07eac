# Sourced by the window tests: starting the program, the probe, mouse and keys through xdotool,
# screenshots through ImageMagick, and the checks. Expects $work, $VK_WINE and DISPLAY.
failures=0
xwin=

fail() { echo "FAIL: $*"; failures=$((failures + 1)); }
expect_eq() {  # actual expected what
  if [ "$1" = "$2" ]; then echo "ok: $3"; else fail "$3: got '$1', expected '$2'"; fi
}
expect_contains() {  # text part what
  case "$1" in *"$2"*) echo "ok: $3" ;; *) fail "$3: '$1' lacks '$2'" ;; esac
}
finish() {
  if [ "$failures" -ne 0 ]; then echo "$failures check(s) failed"; exit 1; fi
  echo "all checks passed"
}

# A host path as Wine's Z: path.
winpath() { local p=$1; echo "Z:${p//\//\\}"; }
probe() { (cd "$work" && "$VK_WINE" vk_ui_probe.exe "$@" 2>/dev/null | tr -d '\r'); }
value() { sed -n "s/^$1=//p" | head -1; }
message_open() { probe message >/dev/null; }
press() { probe press "$1"; sleep 1; }

wait_for() {  # command expected what [seconds]
  local out i
  for ((i = 0; i < ${4:-60} * 2; i++)); do
    out=$(eval "$1" 2>/dev/null)
    [ "$out" = "$2" ] && { echo "ok: $3"; return 0; }
    sleep 0.5
  done
  fail "$3: got '$out', expected '$2'"
  return 1
}

start_app() {
  (cd "$work" && exec "$VK_WINE" 'Y:\Velkaro.exe' >"$work/app.log" 2>&1) &
  app_pid=$!
  wait_for "probe main | value visible" 1 "window shown" 90 || { cat "$work/app.log"; finish; }
  xwin=
  local w
  for w in $(xdotool search --name '^维卡罗装机维护工具套装$' 2>/dev/null); do
    [ "$(xdotool getwindowgeometry "$w" | sed -n 's/^ *Geometry: //p')" = "720x558" ] && xwin=$w
  done
  [ -n "$xwin" ] || { fail "no X window of 720x558 named 维卡罗装机维护工具套装"; finish; }
  sleep 1
}

wait_gone() {  # what
  local i
  for ((i = 0; i < 60; i++)); do
    if ! kill -0 "$app_pid" 2>/dev/null; then
      wait "$app_pid" 2>/dev/null
      echo "ok: closed by $1, program ended"
      app_pid=
      return 0
    fi
    sleep 0.5
  done
  fail "$1: the program did not end"
  kill "$app_pid" 2>/dev/null
  app_pid=
}

activate() { xdotool windowactivate --sync "$xwin" 2>/dev/null || xdotool windowfocus "$xwin"; sleep 0.5; }
# Other tests' windows may appear on the same display: the window is raised before each click.
click() {
  xdotool windowraise "$xwin" 2>/dev/null
  xdotool mousemove --window "$xwin" "$1" "$2"; sleep 0.3; xdotool click 1; sleep 0.7
}
window_position() {
  xdotool getwindowgeometry "$xwin" | sed -n 's/^ *Position: \([0-9-]*\),\([0-9-]*\).*/\1 \2/p'
}
# Presses the left button at (x, y) of the window, moves the mouse by (dx, dy) in two steps and
# lets go.
drag() {
  xdotool windowraise "$xwin" 2>/dev/null
  xdotool mousemove --window "$xwin" "$1" "$2" sleep 0.3 mousedown 1 sleep 0.5 \
    mousemove_relative -- $(($3 / 2)) $(($4 / 2)) sleep 0.3 \
    mousemove_relative -- $(($3 - $3 / 2)) $(($4 - $4 / 2)) sleep 0.5 mouseup 1
  sleep 1
}
park_mouse() { xdotool mousemove --window "$xwin" 360 300; sleep 0.5; }
open_menu() { click 644 16; sleep 0.5; }

# The window's picture: the screen cut to the window's client area.
shoot() {
  local pos x y
  pos=$(xdotool getwindowgeometry "$xwin" | sed -n 's/^ *Position: \([0-9]*\),\([0-9]*\).*/\1 \2/p')
  read -r x y <<<"$pos"
  import -window root "$1.full.png" && convert "$1.full.png" -crop "720x558+$x+$y" +repage "$1"
}

# "R G B" of a pixel.
pixel() {
  convert "$1" -format "%[fx:int(255*p{$2,$3}.r)] %[fx:int(255*p{$2,$3}.g)] %[fx:int(255*p{$2,$3}.b)]" info:
}
expect_colour() {  # image x y #RRGGBB tolerance what
  local r g b er eg eb hex=${4#\#}
  read -r r g b <<<"$(pixel "$1" "$2" "$3")"
  er=$((16#${hex:0:2})); eg=$((16#${hex:2:2})); eb=$((16#${hex:4:2}))
  if [ $(( (r-er)*(r-er) > $5*$5 || (g-eg)*(g-eg) > $5*$5 || (b-eb)*(b-eb) > $5*$5 )) -eq 0 ]; then
    echo "ok: $6 ($r,$g,$b)"
  else
    fail "$6: pixel ($2,$3) is ($r,$g,$b), expected about $4"
  fi
}
expect_bright() {  # image x y what
  local r g b
  read -r r g b <<<"$(pixel "$1" "$2" "$3")"
  if [ "$r" -gt 230 ] && [ "$g" -gt 230 ] && [ "$b" -gt 230 ]; then echo "ok: $4"; else fail "$4: ($r,$g,$b) is not white"; fi
}
expect_colours_at_least() {  # image count what
  local n
  n=$(convert "$1" -format %k info:)
  if [ "$n" -ge "$2" ]; then echo "ok: $3 ($n)"; else fail "$3: only $n colours"; fi
}
# A feature button's picture: pressed ones are the dark tab, released ones show the top image.
tab_blue() { local r g b; read -r r g b <<<"$(pixel "$1" $(($2 * 144 + 8)) 100)"; echo "$g"; }
expect_dark_tab() {
  local g; g=$(tab_blue "$1" "$2")
  if [ "$g" -lt 135 ]; then echo "ok: $3"; else fail "$3: the tab is not dark (green $g)"; fi
}
expect_light_tab() {
  local g; g=$(tab_blue "$1" "$2")
  if [ "$g" -ge 135 ]; then echo "ok: $3"; else fail "$3: the tab is dark (green $g)"; fi
}
