// The part factory: the part classes an item's "create_*" methods make, by factory name, and the
// script proxies they are read back from. Each part class enters one row of the table in
// LubePartFactory.cpp; a factory whose class is not built yet logs once and makes nothing.
#pragma once

class IStack;

namespace QV {

class CLubeMenuItem;
class CLubeMenuItemPart;

struct LubePartFactoryRow {
    const char* factory;     // "graphic", "text" ... as in "create_graphic"
    const char* scriptClass; // the class's script name
    // The new part for the item that asks (null when no item does); null: the class is not
    // built yet.
    CLubeMenuItemPart* (*make)(CLubeMenuItem* item);
    // The first argument as a part of this class, consumed; null (nothing consumed) when it is
    // not one.
    CLubeMenuItemPart* (*pop)(IStack& stack);
};

// Every row, ended by a row with a null factory name.
const LubePartFactoryRow* qv_LubePart_Factories();
// A new part of the factory's class for the item that will hold it (a pane needs its item and
// menu); null (logged once per name) when it has none.
CLubeMenuItemPart* qv_LubePart_Create(const char* factory, CLubeMenuItem* item = nullptr);
// The first argument as a part of any built class, consumed; null when it is none.
CLubeMenuItemPart* qv_LubePart_Pop(IStack& stack);
// How many times a factory without a class was asked for (each logs only its first time).
int qv_LubePart_MissingRequests(const char* factory);

} // namespace QV
