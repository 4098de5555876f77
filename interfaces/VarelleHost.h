// Everything a host includes to use the library: the export and the contract identifier
// (VarelleContract.h), the client side (VarelleClient.h: VarelleClient::Ref, QueryTo,
// HostString, Object and the listeners) and every interface the library hands out.
//
// A host loads the library at run time (VARELLE_MODULE_PATH, from the package, names where it
// was installed), looks VARELLE_EXPORT_NAME up as a VarelleCreateInstanceFn and calls it with
// VARELLE_CONTRACTID; or it links the library and calls NSCreateInstanceByContractID.
// Either way it links the platform libraries (qm_xpcom, qm_logger, Kernova) of the
// installation's bin directory and keeps them loaded. docs/host-guide.md tells the rest.
#pragma once

#include "VarelleClient.h"
#include "VarelleContract.h"
#include "hyIBooleanProperty.h"
#include "hyIButton.h"
#include "hyIChoiceListProperty.h"
#include "hyIGroup.h"
#include "hyINode.h"
#include "hyINumericProperty.h"
#include "hyIObjectEvent.h"
#include "hyIObjectEventListener.h"
#include "hyIProperties.h"
#include "hyIProperty.h"
#include "hyIStringEvent.h"
#include "hyIStringEventListener.h"
#include "hyIStringListProperty.h"
#include "hyIStringProperty.h"
#include "hyITextProperty.h"
#include "hyIVarelle.h"
#include "hyIVarelleEvents.h"
#include "hyIVarelleManager.h"
#include "hyOptionsMap.h"
#include "hyResultCodes.h"
#include "xpcom/Memory.h"
