// The vehicle classes made by name: "DynamicsWheels", "SimpleGraphicsWheels",
// "GraphicsWheelsWithHubs", "SkidNoise" and "TyreSmoke".
#pragma once

class qvClassRegistry;

void qv_Vehicle_RegisterClasses(qvClassRegistry& registry);
// Has the dynamics start-up register them (and registers them at once in the running registry
// when the dynamics are started), and installs the cars' control-record functions in the network
// state history (qv_CarControl_NetHooks). A second call changes nothing.
void qv_Vehicle_InstallClasses();
