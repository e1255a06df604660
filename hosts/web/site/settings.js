// The site's settings, for whoever hosts it (docs/web.md). A page's address may override
// each one: index.html?content-url=https://content.example.org
window.mvSettings = {
  // The content server (the web switch's document, the streams); empty: this site's content/.
  'content-url': '',
};
