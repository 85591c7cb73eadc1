#include "common/project_api/i_project.h"
