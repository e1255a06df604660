// The site's settings, for whoever hosts it (docs/web.md). A page's address may override
// each one: index.html?content-url=https://content.example.org&marker-width=0.1
window.mvSettings = {
  // The content server (the web switch's document, the streams); empty: this site's content/.
  'content-url': '',
  // The camera's vertical field of view in degrees, used without a calibration (60).
  'fov': '',
  // The camera's intrinsics in pixels, "W H FX FY CX CY" (a desktop's --calibrate gives them).
  'camera-calibration': '',
  // The printed markers' width in metres (0.15: the sheet's pages at 100 %).
  'marker-width': '',
  // How high the phone is held above the floor, metres, for the floor found without a marker (1.4).
  'floor-height': '',
};
