/*
 * Gives the registry the classes that parameter texts can ask for by name, now or when the
 * dynamics start up.
 */
#include "engine/dynamics/vehicle/VehicleClasses.h"

#include "engine/dynamics/ClassFactory.h"
#include "engine/dynamics/NetStates.h"
#include "engine/dynamics/Startup.h"
#include "engine/dynamics/vehicle/GraphicalWheels.h"
#include "engine/dynamics/vehicle/NetControls.h"
#include "engine/dynamics/vehicle/WheelModules.h"
#include "engine/dynamics/vehicle/WheelsAttachment.h"

// The strings are what "wheel_modules" lists are matched against, so a renamed entry breaks the
// texts that use it. qvDynSkidMarks has no entry here; it can still join an attachment through
// AddModule.
void qv_Vehicle_RegisterClasses(qvClassRegistry& registry)
{
    registry.Register<qvDynSimpleGraphicalWheels>("SimpleGraphicsWheels");
    registry.Register<qvDynGraphicalWheelsWithHubs>("GraphicsWheelsWithHubs");
    registry.Register<qvDynSkidNoise>("SkidNoise");
    registry.Register<qvDynTyreSmoke>("TyreSmoke");
    registry.Register<qvDynWheelsAttachment>("DynamicsWheels");
}

void qv_Vehicle_InstallClasses()
{
    // The cars' control records in the network state history are ours to fill and apply.
    const qvDynNetControlHooks hooks = qv_CarControl_NetHooks();
    qv_DynNet_SetControlHooks(&hooks);
    qv_Dyn_SetClassRegistrationHook(qv_Vehicle_RegisterClasses);
    if (qv_Dyn_Started())
        if (qvClassRegistry* registry = qvClassRegistry::Instance()) qv_Vehicle_RegisterClasses(*registry);
}
