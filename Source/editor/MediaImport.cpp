#include "editor/MediaImport.h"

MediaImport::~MediaImport() = default;
