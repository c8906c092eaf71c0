#pragma once

#include "export/export_jobs.h"
#include "export/picture_set.h"

namespace qva {

// The frames that `jobs` lists, as pictures of a sheet or an animation, drawn by the jobs'
// style: on each frame's own rectangle or on its image's aligned canvas, in full range or with
// the stored values. Each image is a group ("image <index>"); a frame is named
// "<image>_<frame>". Walks the whole list now, and throws as the list does for a frame table
// that ran short. The archive must stay open while the set is drawn.
TPictureSet ArchivePictures(TExportJobList jobs);

}  // namespace qva
