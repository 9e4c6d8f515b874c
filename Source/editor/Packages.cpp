#include "editor/Packages.h"

Packages::~Packages() = default;
