// Keys from the bytes a terminal sends: the PC keys decoded from the escape
// sequences of xterm-like terminals, tmux and screen, rxvt and the Linux
// console, characters beyond ASCII from UTF-8.
//
//   ESC [ A B C D   ESC O A B C D      Up Down Right Left
//   ESC [ 1;5 C     ESC [ 1;5 D        Ctrl-Right Ctrl-Left (rxvt: ESC O c, ESC O d)
//   ESC [ H  ESC O H  ESC [ 1 ~  ESC [ 7 ~     Home   (;5 Ctrl-Home)
//   ESC [ F  ESC O F  ESC [ 4 ~  ESC [ 8 ~     End    (;5 Ctrl-End)
//   ESC [ 2 ~  3 ~  5 ~  6 ~           Ins Del PgUp PgDn (5;5 ~ Ctrl-PgUp, ...)
//   ESC [ Z                            Shift-Tab
//   ESC O P..S  ESC [ 11 ~..15 ~  ESC [ [ A..E     F1 to F5
//   ESC [ 17 ~..21 ~  23 ~  24 ~       F6 to F12
//   ESC [ 25 ~..34 ~                   Shift-F3 to Shift-F10 (Linux console, rxvt)
//   ;2 ;3 ;5 after the first number    Shift, Alt, Ctrl (ESC [ 1;5 P is Ctrl-F1)
//   ESC letter or digit                Alt with that letter or digit
//
// A lone Esc is told from the start of a sequence by a short wait for the
// next byte. The byte the terminal's erase setting names is Backspace (8), so
// 127 from a terminal whose erase byte is 8 stays Del.
#pragma once

namespace pepchain::platform {

// Where the decoder takes its bytes from.
class KeyByteSource {
 public:
  virtual ~KeyByteSource() = default;
  // The next byte (0 to 255). The first byte of a key is waited for; a byte
  // within a sequence only for a short time. -1: none came in time; -2: the
  // input has ended.
  virtual int NextByte(bool withinSequence) = 0;
  // Gives back a byte that begins the next key.
  virtual void PutBack(unsigned char byte) = 0;
};

// Reads one key: a Key code, kKeyHostCharacter plus a code point for a
// character beyond ASCII, kKeyEndOfInput when the input has ended.
//   "a" -> 'a';  ESC [ 1;5 D -> kKeyCtrlLeft;  ESC, then nothing -> 27;
//   C3 A9 -> kKeyHostCharacter + 0xE9;  the erase byte -> 8.
int DecodeKey(KeyByteSource& source, int eraseByte);

}  // namespace pepchain::platform
