// The number style of an edit: it takes digits only, and says so with the
// system's balloon ("Unacceptable Character") when it drops what was typed
// or pasted, rather than dropping it unseen ("1,5" would become 15 without
// a word).
#pragma once

class QLineEdit;

inline constexpr wchar_t unacceptableCharacterTitle[] = L"Unacceptable Character";
inline constexpr wchar_t numberOnlyText[] = L"You can only type a number here.";

void setNumberOnly(QLineEdit* edit);
