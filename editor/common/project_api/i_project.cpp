#include "common/project_api/i_project.h"

#include "moc_i_project.cpp"
