#pragma once

// True when the point (GL view points, origin bottom-left) lies in one of the application's panel or bar
// areas, that is in a tracking area of the view other than the one over the whole view.
bool InUnresponsiveArea(float x, float y);
