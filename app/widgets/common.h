#pragma once

// The shared building blocks of the pages: file inputs, output selector, job panel and layout
// helpers, subtitle track selector, the wheel's rule for combo and spin boxes.
#include "app/widgets/common/file_drop_zone.h"
#include "app/widgets/common/file_order_list.h"
#include "app/widgets/common/layout_helpers.h"
#include "app/widgets/common/multi_file_drop_zone.h"
#include "app/widgets/common/output_selector.h"
#include "app/widgets/common/process_runner.h"
#include "app/widgets/common/subtitle_track_selector.h"
#include "app/widgets/common/wheel_guard.h"
