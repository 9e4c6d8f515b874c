#include "editor/VideoPage.h"

VideoPage::~VideoPage() = default;
