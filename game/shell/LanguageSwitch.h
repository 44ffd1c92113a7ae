// Switching the program's language while it runs (the "Language" console command).
//
// What a caller must know:
// - Main thread only: the text tables are read again at once (lookups made meanwhile see the old
//   texts until the new ones are complete), the fonts are read again, and the texts kept by the
//   network lobby and the mounted adverts follow.
// - Texts already handed out (a menu item's label, a message box) keep their words until they are
//   made again.
#pragma once

// Switches to language type 1..12: the language type and its code, every listed text table file
// in the new language, the fonts, the subtype ordering, the network lobby's kept texts and the
// advert and brand texts of the mounted content. False, and nothing changes, for another type. Switching to the
// language in use does nothing and answers true.
bool SwitchLanguage(int type);
// Registers "Language <code>" ("en", "fr", "de", "es", "it", "ja", "ko", "ru", "pt") with the
// console.
void RegisterLanguageCommand();
