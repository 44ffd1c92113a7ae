// The data layer's place in the engine's start-up. Registering it makes qv_Startup reset the
// mount trees to their default aliases and let mount tables name WAD archives; the shell then
// sets its data root and mounts its folders. Call once, before qv_Startup.
#pragma once

bool qv_Data_RegisterEngineHooks();
