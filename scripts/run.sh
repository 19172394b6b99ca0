#!/usr/bin/env bash
# Builds the program (Release: clang at -O2, build/release) and starts it on the simulated
# instrument with an instrument root under var/: configuration, system database, projects,
# the demo protocols, the simulated data storage and a simulated USB memory device (where the
# exports land) all live there. Arguments go to the program.
# With a display it starts the GUI (the console answers commands beside it); without one only
# the console runs (--no_gui).
set -euo pipefail
root="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
cd "$root"

scripts/setup.sh

build="$root/build/release"
jobs="${QV_JOBS:-$(nproc)}"
# The compiler the tests are built with (scripts/test.sh): clang, at the same -O2.
export CC=clang CXX=clang++
cmake -S "$root" -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=Release -DQV_TESTS=OFF -DQV_BENCH=OFF >/dev/null
cmake --build "$build" -j "$jobs" --target quorvane font_rgb

var="$root/var"
config="$var/quorvane.conf"
# The simulated USB memory device: a folder the simulator reports as a mounted medium (the
# instrument finds USB media by "/media/sd" in the mount table), and the export directory.
usb="$var/media/sda1"
mkdir -p "$var/protocols" "$var/projects" "$usb" "$var/hda1"
# The demo spread and protocols; files the operator changed or added stay as they are.
for file in "$root"/data/protocols/*.xml; do
  [ -e "$var/protocols/$(basename "$file")" ] || cp "$file" "$var/protocols/"
done
if [ ! -f "$config" ]; then
  cat >"$config" <<CONF
[Instrument]
SystemDBPath=$var/system.db
xml_directory=$var/protocols
[Projects]
DirectoryPath=$var/projects
[Export]
DirectoryPath=$usb
[FPGA]
rbfFilePath=$root/data/sim/fpga_s2.rbf
[Simulator]
Enabled=1
DataStorageDirectory=$var/hda1
UsbMounts=$usb
[UI]
ImagesDirPath=$root/data/ui_images
[UI/Pseudo]
FontFilePath=$build/data/font.rgb
CONF
fi
# The GUI's images come from the repository; a configuration written before it had a GUI gets
# the key added.
if ! grep -q '^ImagesDirPath=' "$config"; then
  printf '[UI]\nImagesDirPath=%s\n' "$root/data/ui_images" >>"$config"
fi
# A configuration written before the instrument had a USB medium (its exports went to the plain
# folder var/export) gets one, once: the program itself may have recorded the key empty.
if grep -q "^DirectoryPath=$var/export\$" "$config"; then
  sed -i "s|^DirectoryPath=$var/export\$|DirectoryPath=$usb|" "$config"
  if grep -q '^UsbMounts=' "$config"; then
    sed -i "s|^UsbMounts=\$|UsbMounts=$usb|" "$config"
  else
    printf '[Simulator]\nUsbMounts=%s\n' "$usb" >>"$config"
  fi
fi
# The pseudo-section's glyph grid is drawn by the build. A configuration written before it
# existed gets the built one; so does one where the program recorded the installed default
# while nothing is installed there.
installed_font=/usr/share/quorvane/data/font.rgb
if ! grep -q '^FontFilePath=' "$config"; then
  printf '[UI/Pseudo]\nFontFilePath=%s\n' "$build/data/font.rgb" >>"$config"
elif [ ! -e "$installed_font" ]; then
  sed -i "s|^FontFilePath=$installed_font\$|FontFilePath=$build/data/font.rgb|" "$config"
fi

args=(-c "$config")
if [ -z "${DISPLAY:-}${WAYLAND_DISPLAY:-}" ]; then
  args=(--no_gui "${args[@]}")
fi
cd "$var"
exec "$build/src/quorvane" "${args[@]}" "$@"
