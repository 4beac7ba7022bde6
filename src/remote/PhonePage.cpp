#include "remote/PhonePage.h"

namespace quor {

std::string_view phonePage() {
  // The full player page follows; until then the phone sees what plays.
  static constexpr std::string_view kPage = R"html(<!doctype html>
<html lang="de"><head><meta charset="utf-8">
<meta name="viewport" content="width=device-width,initial-scale=1">
<title>Quorvant</title>
<style>body{background:#07060b;color:#eee;font-family:sans-serif;margin:2em}</style>
</head><body><h1>Quorvant</h1><p id="t"></p>
<script>
const k=new URLSearchParams(location.search).get('k')||'';
async function poll(){try{const r=await fetch('/api/state?k='+encodeURIComponent(k));
const s=await r.json();document.getElementById('t').textContent=(s.artist?s.artist+' – ':'')+s.title;}catch(e){}
setTimeout(poll,1000);}
poll();
</script></body></html>
)html";
  return kPage;
}

}  // namespace quor
