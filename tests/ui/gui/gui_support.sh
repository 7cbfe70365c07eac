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

# Every wait below ends as soon as what it waits for is there, and gives up after a bound that
# only a broken or stuck program reaches; giving up is a failure that names what was expected.
# Between two looks it pauses briefly: each look starts the probe under Wine, which takes longer.
now_ms() { local t=${EPOCHREALTIME/./}; echo $((10#$t / 1000)); }
# Runs CONDITION until it succeeds or SECONDS pass; the status tells which. The condition runs in
# the caller's scope, so that it can set the caller's variables.
poll() {  # condition seconds
  local end=$(($(now_ms) + $2 * 1000))
  until eval "$1" >/dev/null 2>&1; do
    (($(now_ms) >= end)) && return 1
    sleep 0.1
  done
}
wait_until() {  # condition what [seconds]
  if poll "$1" "${3:-60}"; then echo "ok: $2"; return 0; fi
  fail "$2: not seen within ${3:-60} s"
  show_state
  return 1
}
wait_for() {  # command expected what [seconds]
  local out want=$2
  if poll "out=\$($1 2>/dev/null); [ \"\$out\" = \"\$want\" ]" "${4:-60}"; then
    echo "ok: $3"
    return 0
  fi
  fail "$3: got '$out', expected '$2' (waited ${4:-60} s)"
  show_state
  return 1
}
# What the probe sees when a wait has run out, for the log.
show_state() {
  echo "  the program's state: $(probe input | tr '\n' ' ')page=$(probe page | value page)" \
    "box=$(probe message | value text) X focus=$(xdotool getwindowfocus 2>/dev/null)" \
    "window=$xwin mouse=$(xdotool getmouselocation 2>/dev/null)"
}
# The helpers' own waits: silent when they succeed, a failure naming what was expected otherwise.
await() {  # command expected what [seconds]
  local out want=$2
  poll "out=\$($1 2>/dev/null); [ \"\$out\" = \"\$want\" ]" "${4:-30}" && return 0
  fail "$3: got '$out', expected '$2' (waited ${4:-30} s)"
  show_state
  return 1
}
input_state() { probe input | value "$1"; }

# Presses a button of the open box; the probe returns once the box has gone.
press() {
  probe press "$1" >/dev/null
  case $? in
    0) ;;
    3) fail "pressing '$1': the box did not close" ;;
    *) fail "pressing '$1': no box of the program with that button" ;;
  esac
}

start_app() {
  (cd "$work" && exec "$VK_WINE" 'Y:\Velkaro.exe' >"$work/app.log" 2>&1) &
  app_pid=$!
  wait_for "probe main | value visible" 1 "window shown" 90 || { cat "$work/app.log"; finish; }
  # The window's X window, once the X server shows it: clicks and screenshots need it mapped.
  xwin=
  poll find_xwin 30
  [ -n "$xwin" ] || { fail "no X window of 720x558 named 维卡罗装机维护工具套装"; finish; }
  await "probe page | value shown" 1 "a page shown after the start"
  await "input_state painted" 1 "the window painted after the start"
}
find_xwin() {
  local w
  for w in $(xdotool search --onlyvisible --name '^维卡罗装机维护工具套装$' 2>/dev/null); do
    [ "$(xdotool getwindowgeometry "$w" | sed -n 's/^ *Geometry: //p')" = "720x558" ] && xwin=$w
  done
  [ -n "$xwin" ]
}

wait_gone() {  # what
  if poll '! kill -0 "$app_pid"' 30; then
    wait "$app_pid" 2>/dev/null
    echo "ok: closed by $1, program ended"
    app_pid=
    return 0
  fi
  fail "$1: the program did not end"
  kill "$app_pid" 2>/dev/null
  app_pid=
}

# Keys go where the X input focus is; the program takes them once Wine has made its window the
# foreground window.
activate() {
  xdotool windowactivate --sync "$xwin" 2>/dev/null || xdotool windowfocus "$xwin"
  await "input_state foreground" 1 "the window in the foreground"
}
# A left click at (x, y) of the window. The window is raised first, as other tests' windows may
# appear on the same display. One xdotool run sends the raise, the move and the click in this
# order over one connection, so the X server puts the pointer there before the button goes down,
# and the program takes the mouse's events in the order they were made. The click's effect is
# for the caller to wait for.
click() {
  xdotool windowraise "$xwin" mousemove --window "$xwin" "$1" "$2" click 1
}
window_position() {
  xdotool getwindowgeometry "$xwin" | sed -n 's/^ *Position: \([0-9-]*\),\([0-9-]*\).*/\1 \2/p'
}
# Presses the left button at (x, y) of the window, moves the mouse by (dx, dy) in two steps and
# lets go. The program holds the mouse from the press (its own capture, or the move loop's) until
# the release: the moves are sent once it holds it, and the drag is over once it lets it go.
drag() {
  xdotool windowraise "$xwin" mousemove --window "$xwin" "$1" "$2" mousedown 1
  await "input_state capture" 1 "the press at ($1,$2) taken" || { xdotool mouseup 1; return 1; }
  xdotool mousemove_relative -- $(($3 / 2)) $(($4 / 2)) \
    mousemove_relative -- $(($3 - $3 / 2)) $(($4 - $4 / 2)) mouseup 1
  await "input_state capture" 0 "the press at ($1,$2) released"
}
# Moves the mouse onto the top picture, where no control reacts to it, so that a screenshot shows
# no button lit by the mouse. The spot is in the main window itself: a control lit before loses
# its light as the main window takes the move, not later on a timer as when the mouse leaves for
# a page's window. Waits until the program has taken the move (the time of the last input
# changes) and painted. Every caller has waited for the effect of its previous action first, so
# no earlier input is still on its way when the time is read.
park_mouse() {
  local mark moved
  mark=$(input_state lastinput)
  moved=$(xdotool getmouselocation mousemove --window "$xwin" 400 60 getmouselocation |
    sed -n 's/^x:\([0-9]*\) y:\([0-9]*\).*/\1 \2/p' | uniq | wc -l)
  if [ "$moved" -gt 1 ]; then
    await "[ \"\$(input_state lastinput)\" != '$mark' ] && echo taken" taken "the mouse's move taken"
  fi
  await "input_state painted" 1 "the window painted after the mouse's move"
}
# Opens the main menu with its button and waits until it is open; closes it with Esc.
open_menu() {
  click 644 16
  await "input_state menu" 1 "the main menu open"
}
close_menu() {
  # The window server hands keys to the foreground window's thread, which runs the menu.
  await "input_state foreground" 1 "the window in the foreground before Esc"
  xdotool key Escape
  await "input_state menu" 0 "the menu closed by Esc"
}

# The window's picture: the screen cut to the window's client area.
shoot() {
  local pos x y
  await "input_state painted" 1 "the window painted before the screenshot $(basename "$1")"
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
