// The script binding's scene services over the dynamics: a lump's matrix and bounds, its simple
// object, forces queued as immediate actions, the body's velocities and world matrix, waking, and
// the bodies jointed below it. Installed with the scene lumps; main thread.
#pragma once

class qvSceneScriptServices;

qvSceneScriptServices* qv_DynScript_Services();
// Installs the services for the scripts (and the scene graph's lump layout they read through).
void qv_DynScript_Install();
void qv_DynScript_Uninstall(); // only when ours are installed
