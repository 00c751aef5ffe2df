// The decoding of terminal key sequences.
#include "platform/key_decoder.hpp"

#include "platform/terminal.hpp"

namespace pepchain::platform {
namespace {

bool IsLetterOrDigit(int b) {
  return (b >= 'A' && b <= 'Z') || (b >= 'a' && b <= 'z') || (b >= '0' && b <= '9');
}

// The modifier number of an xterm sequence (2 Shift, 3 Alt, 5 Ctrl, ...).
struct Modifiers {
  bool shift = false;
  bool alt = false;
  bool ctrl = false;
};
Modifiers ModifiersOf(int number) {
  Modifiers m;
  if (number < 2) return m;
  const int bits = number - 1;
  m.shift = (bits & 1) != 0;
  m.alt = (bits & 2) != 0;
  m.ctrl = (bits & 4) != 0;
  return m;
}

// Fn (n from 1 to 12) with its modifiers.
int FunctionKey(int n, Modifiers m) {
  if (m.alt) return kKeyAltF1 + n - 1;
  if (m.ctrl) return kKeyCtrlF1 + n - 1;
  if (m.shift) return kKeyShiftF1 + n - 1;
  return kKeyF1 + n - 1;
}

// Arrows, Home and End with their modifiers. Shift alone gives the plain key,
// as on the PC; Ctrl gives the Ctrl keys the PC has; the rest has no use.
int MovementKey(char final, Modifiers m) {
  if (m.alt) return kKeyOther;
  switch (final) {
    case 'A':
      return m.ctrl ? kKeyOther : kKeyUp;
    case 'B':
      return m.ctrl ? kKeyOther : kKeyDown;
    case 'C':
      return m.ctrl ? kKeyCtrlRight : kKeyRight;
    case 'D':
      return m.ctrl ? kKeyCtrlLeft : kKeyLeft;
    case 'H':
      return m.ctrl ? kKeyCtrlHome : kKeyHome;
    case 'F':
      return m.ctrl ? kKeyCtrlEnd : kKeyEnd;
    default:
      return kKeyOther;
  }
}

// ESC [ n ~ (and rxvt's ^ for Ctrl, $ for Shift, @ for both).
int TildeKey(int n, Modifiers m) {
  switch (n) {
    case 1:
    case 7:
      return MovementKey('H', m);
    case 4:
    case 8:
      return MovementKey('F', m);
    case 2:
      return m.ctrl || m.alt ? kKeyOther : kKeyInsert;
    case 3:
      return m.ctrl || m.alt ? kKeyOther : kKeyDelete;
    case 5:
      return m.alt ? kKeyOther : m.ctrl ? kKeyCtrlPageUp : kKeyPageUp;
    case 6:
      return m.alt ? kKeyOther : m.ctrl ? kKeyCtrlPageDown : kKeyPageDown;
    case 11:
    case 12:
    case 13:
    case 14:
    case 15:
      return FunctionKey(n - 10, m);
    case 17:
    case 18:
    case 19:
    case 20:
    case 21:
      return FunctionKey(n - 11, m);
    case 23:
    case 24:
      return FunctionKey(n - 12, m);
    case 25:
    case 26:
      return kKeyShiftF1 + n - 23;  // Shift-F3, Shift-F4
    case 28:
    case 29:
      return kKeyShiftF1 + n - 24;  // Shift-F5, Shift-F6
    case 31:
    case 32:
    case 33:
    case 34:
      return kKeyShiftF1 + n - 25;  // Shift-F7 to F10
    default:
      return kKeyOther;
  }
}
int DecodeCsi(KeyByteSource& source);
int DecodeSs3(KeyByteSource& source);

int DecodeEscape(KeyByteSource& source) {
  const int b = source.NextByte(true);
  if (b < 0) return 27;  // a lone Esc
  if (b == '[') return DecodeCsi(source);
  if (b == 'O') return DecodeSs3(source);
  if (IsLetterOrDigit(b)) return kKeyAltLetterOrDigit;
  if (b < 32 || b == 127 || b >= 0x80) {
    source.PutBack(static_cast<unsigned char>(b));  // Esc, then a key of its own
    return 27;
  }
  return kKeyOther;  // Alt with a punctuation key
}

// After ESC [: parameters, intermediates and a final byte.
int DecodeCsi(KeyByteSource& source) {
  int b = source.NextByte(true);
  if (b < 0) return kKeyOther;  // Alt-[
  if (b == '[') {               // the Linux console's F1 to F5
    b = source.NextByte(true);
    return b >= 'A' && b <= 'E' ? kKeyF1 + (b - 'A') : kKeyOther;
  }
  int numbers[2] = {0, 0};
  int count = 0;
  bool intermediate = false;
  // Parameter and intermediate bytes up to the final byte; rxvt ends its
  // Shift keys with '$', which counts as a final byte here.
  for (int length = 0; b >= 0x20 && b <= 0x3F && b != '$'; ++length) {
    if (length > 16) return kKeyOther;
    if (b >= '0' && b <= '9') {
      if (count < 2 && numbers[count] < 1000) numbers[count] = numbers[count] * 10 + (b - '0');
    } else if (b == ';') {
      ++count;
    } else {
      intermediate = true;  // '?', '<', ' ', ...: nothing a key sends to us
    }
    b = source.NextByte(true);
  }
  if ((b < 0x40 && b != '$') || b > 0x7E || intermediate) return kKeyOther;
  const int first = numbers[0];
  Modifiers m = ModifiersOf(count >= 1 ? numbers[1] : 0);
  const char final = static_cast<char>(b);
  switch (final) {
    case 'A':
    case 'B':
    case 'C':
    case 'D':
    case 'H':
    case 'F':
      return MovementKey(final, m);
    case 'a':
      return kKeyUp;  // rxvt's Shift-arrows
    case 'b':
      return kKeyDown;
    case 'c':
      return kKeyRight;
    case 'd':
      return kKeyLeft;
    case 'Z':
      return kKeyShiftTab;
    case 'P':
    case 'Q':
    case 'R':
    case 'S':
      return FunctionKey(final - 'P' + 1, m);
    case '~':
      return TildeKey(first, m);
    case '^':
      m.ctrl = true;
      return TildeKey(first, m);
    case '$':
      m.shift = true;
      return TildeKey(first, m);
    case '@':
      m.ctrl = m.shift = true;
      return TildeKey(first, m);
    default:
      return kKeyOther;
  }
}

// After ESC O: an application-mode key, or Alt-O on its own.
int DecodeSs3(KeyByteSource& source) {
  int b = source.NextByte(true);
  if (b < 0) return kKeyAltLetterOrDigit;
  Modifiers m;
  if (b >= '2' && b <= '8') {  // older terminals: ESC O 5 P
    m = ModifiersOf(b - '0');
    b = source.NextByte(true);
  }
  switch (b) {
    case 'A':
    case 'B':
    case 'C':
    case 'D':
    case 'H':
    case 'F':
      return MovementKey(static_cast<char>(b), m);
    case 'P':
    case 'Q':
    case 'R':
    case 'S':
      return FunctionKey(b - 'P' + 1, m);
    case 'c':
      return kKeyCtrlRight;  // rxvt's Ctrl-arrows
    case 'd':
      return kKeyCtrlLeft;
    case 'M':
      return 13;  // keypad Enter
    default:
      if (b >= 'j' && b <= 'y') return b - 64;  // keypad * + , - . / 0 to 9
      return kKeyOther;
  }
}

int DecodeUtf8(KeyByteSource& source, int lead) {
  int continuation;
  char32_t code;
  if (lead >= 0xC2 && lead <= 0xDF) {
    continuation = 1;
    code = static_cast<char32_t>(lead & 0x1F);
  } else if (lead >= 0xE0 && lead <= 0xEF) {
    continuation = 2;
    code = static_cast<char32_t>(lead & 0x0F);
  } else if (lead >= 0xF0 && lead <= 0xF4) {
    continuation = 3;
    code = static_cast<char32_t>(lead & 0x07);
  } else {
    return kKeyOther;
  }
  for (int i = 0; i < continuation; ++i) {
    const int b = source.NextByte(true);
    if (b < 0) return kKeyOther;
    if ((b & 0xC0) != 0x80) {
      source.PutBack(static_cast<unsigned char>(b));
      return kKeyOther;
    }
    code = (code << 6) | static_cast<char32_t>(b & 0x3F);
  }
  if (code < 0x80 || code > 0x10FFFF) return kKeyOther;
  return kKeyHostCharacter + static_cast<int>(code);
}

}  // namespace

int DecodeKey(KeyByteSource& source, int eraseByte) {
  const int b = source.NextByte(false);
  if (b < 0) return kKeyEndOfInput;
  if (b == 27) return DecodeEscape(source);
  if (b == eraseByte) return 8;
  if (b >= 0x80) return DecodeUtf8(source, b);
  return b;
}

}  // namespace pepchain::platform
