// The camera's view matrix: built from the record's eye point, target, roll
// and field of view at every update (and by anyone who moves a camera).
#pragma once

struct Camera;

// Rebuilds half_view_width, half_view_height and view_matrix from position,
// target, fov, roll and the screen fields.
void camera_update(Camera* camera);
