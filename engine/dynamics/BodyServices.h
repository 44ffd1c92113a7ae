// The start and end of the body services of the dynamics: the force and velocity queue pools, the
// environments (air, water, gravity), the trigger and behaviour link types (with the link pools they need, when nobody made them
// yet), the force step's motion link types (a body starting to move, coming to rest), the joint
// weakness behaviours' names and, at the end, the springs, the lump-list pool and the face store.
// The dynamics' own start-up and shut-down call these once each. Main thread.
#pragma once

// 0, or the first failing step's code (14 a pool or a type could not be made); what the earlier
// steps made stays until shut-down, and the services are then not marked started.
int qv_DynBodies_Startup();
// Nothing while not started. Clears the motion links, releases the link types, frees every
// spring and its pool, destroys the link pools when start-up made them, then the queue pools.
int qv_DynBodies_Shutdown();
bool qv_DynBodies_Started();
