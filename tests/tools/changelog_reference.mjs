// Prints what the npm package changelog-parser reads from a changelog file,
// Markdown left in, as JSON: [{version, title, date, sections: {name: [items]}}].
// The package is CommonJS: its export is the parser function itself.
import parseChangelog from 'changelog-parser'

const changelog = await parseChangelog({ filePath: process.argv[2], removeMarkdown: false })
const out = changelog.versions.map((v) => {
  const sections = {}
  for (const [name, items] of Object.entries(v.parsed)) if (name !== '_') sections[name] = items
  return { version: v.version, title: v.title, date: v.date, sections }
})
process.stdout.write(JSON.stringify(out))
