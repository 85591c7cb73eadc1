// The listener's meta-object is generated from its header.
#include "common/notifications/popup_listener.h"
